// The editor's load: the configuration file when there is one (with BBBS's
// configuration read when it can be, never stopping the program), otherwise the
// defaults with BBBS's directory found on this machine.
#pragma once

void LoadEditorConfig();
