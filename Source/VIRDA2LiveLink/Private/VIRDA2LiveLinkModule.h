#pragma once
#include "Platform/Core/Logging.h"

// The module's own log category, "ModuleLog".
DECLARE_LOG_CATEGORY_EXTERN(ModuleLog, Log, VeryVerbose);
