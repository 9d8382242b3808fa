// Everything of the operating-system interface in one include, as plug-in sources expect.
#pragma once

#include <winapi/commctrl.h>
#include <winapi/dialogs.h>
#include <winapi/gdi.h>
#include <winapi/module.h>
#include <winapi/resources.h>
#include <winapi/types.h>
#include <winapi/window.h>
