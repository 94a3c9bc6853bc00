// The signals the terminal takes while it runs: the fatal ones put the shell's
// terminal modes back before they do what they would have done, and SIGWINCH
// tells the terminal thread that the window changed its size.
#pragma once

// Installed before newterm, so that ncurses leaves these signals to us. A signal
// that someone else already handles (a sanitizer, nohup's SIG_IGN) is left alone.
// `onResize` runs in the SIGWINCH handler: async-signal-safe calls only.
void termSignalsInstall(void (*onResize)());
// Gives each signal its old action back unless someone replaced ours meanwhile.
void termSignalsRestore();
