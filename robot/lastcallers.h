// The last-callers data and bulletin.
#pragma once

void ResetLastCallers();
