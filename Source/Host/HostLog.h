#pragma once
#include "Platform/Core/Logging.h"

// The host program's own log category, "LogHost".
DECLARE_LOG_CATEGORY_EXTERN(LogHost, Log, VeryVerbose);
