// WebView2.h names the Windows SDK's header with capitals; MinGW-w64 ships it in lower case.
#pragma once

#include <eventtoken.h>
