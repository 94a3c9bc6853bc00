/*
 * Fills the global configuration from the existing file or from defaults, which are set first so
 * that the directory found through PATH replaces theirs.
 */
#include "config/loadconfig.h"

#include <algorithm>

#include "common/bbbscfg.h"
#include "common/config.h"
#include "common/convert.h"
#include "common/process.h"
#include "config/bbbsfind.h"
#include "platform/files.h"

void LoadEditorConfig() {
    if (fileExists(startDirectory() + "kxcfg3.000")) {
        LoadConfigForEditor();
        return;
    }
    SetConfigDefaults();
    cfg.bbbsDir = FindBbbsDirectory(GetEnvironment("PATH"));
    std::replace(cfg.bbbsDir.begin(), cfg.bbbsDir.end(), '\\', '/');
    (void)ReadBbbsConfig();
    buildEnabledCommands(true);
}
