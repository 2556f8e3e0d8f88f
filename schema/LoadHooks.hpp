// The hooks the host calls when it loads and unloads the library.
#pragma once

#include "schema/Export.hpp"

extern "C" {
/// Registers the scripting packages "qorv.vd.command" and "qorv.vd.command.test"
/// with the host. When the host's omGetXobsUsingUSM() answers true, every call
/// registers them again; otherwise the registration runs once for the life of
/// the loaded library (a run that throws leaves it to the next call).
QORV_VD_COMMAND_API void VXInitialize_qorv_vd_command();

/// Does nothing: registered packages and classes stay registered.
QORV_VD_COMMAND_API void VXTerminate_qorv_vd_command();
}
