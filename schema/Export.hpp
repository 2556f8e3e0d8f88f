// Symbol visibility of the plug-in: everything is hidden unless marked.
#pragma once

#define QORV_VD_COMMAND_API __attribute__((visibility("default")))
