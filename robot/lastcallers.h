// The last callers: their records, kept from BBBS's login and logout notices, the
// LC list and the bulletin, and the reset at midnight or by LC RESET.
#pragma once

void ResetLastCallers();
void lastCallersLogin(int node);   // BBBS's notice: a caller logged in on node
void lastCallersLogout(int node);  // ... and out
void lastCallersShow(int node);    // LC (local only)
