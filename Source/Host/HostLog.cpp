#include "Host/HostLog.h"

DEFINE_LOG_CATEGORY_WITH(LogHost, Log, VeryVerbose);
