#include "VIRDA2LiveLinkModule.h"

// Created first at library load, before any type of the module is registered.
DEFINE_LOG_CATEGORY_WITH(ModuleLog, Log, VeryVerbose);
