// Everything of our platform layer in one include.
#pragma once

#include "winapi/base.h"
#include "winapi/memory.h"
#include "winapi/strings.h"
#include "winapi/files.h"
#include "winapi/registry.h"
#include "winapi/modules.h"
#include "winapi/system.h"
#include "winapi/threads.h"
#include "winapi/spooler.h"
#include "winapi/printer_driver.h"
#include "winapi/gdi.h"
#include "winapi/security.h"
#include "winapi/user.h"
#include "winapi/com.h"
#include "winapi/kavplat.h"
