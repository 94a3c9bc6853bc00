// The rules some fields carry beyond their editor: directories end in "/", a new
// BBBS directory is tested at once, the robot's node cannot exceed BBBS's node
// count, robot mode fixes the node, the nick and the real name, and the speed
// shows as "local" or "net".
#pragma once

#include <string>

// The BBBS directory tested last and whether BBBS's configuration was read there.
void rulesStart(const std::string& bbbsDir, bool found);
bool bbbsConfigFound();
// Tests a BBBS directory: reads BBBS's configuration from it, or clears every
// value taken from it, and turns the title line blue or red to match.
void testBbbsDirectory(const std::string& dir);

// The rules that change the edit buffer once a field is left: a directory gains
// its "/", a new BBBS directory is tested, the node is kept within BBBS's count.
// The editor's screens and the command line's changes both go through here.
enum class FieldRuleEffect { None, Changed, Clamped };
FieldRuleEffect applyFieldRules(int screen, int item);
// Runs after an item's editor has returned, before its key word is applied: the
// field rules, and what they change redrawn (the title flashes for a clamped node).
void afterItem(int screen, int item);
// Why the general options' work directory may not be used with their BBBS and virus
// directories (it would empty the board's or the system's files); empty when it may.
std::string workDirectoryRefusal();
// Why a directory field's text is not taken: a directory always ends in "/", and
// the file keeps at most 254 characters of it; empty when it may be taken.
std::string directoryEndRefusal(int screen, int item);
// True for the fields that workDirectoryRefusal judges.
bool judgesWorkDirectory(int screen, int item);
// Robot mode gives the node, the nick and the real name: they cannot be edited.
bool fixedByRobotMode(int screen, int item);
// The full-moon status may only be switched off in the editor, never on.
bool toggleOnlyOff(int screen, int item);
// Runs when a screen has been drawn; may choose another first item.
void screenDrawn(int screen, int& item);

bool robotModeOn();
// Robot mode: the node becomes BBBS's node count (when BBBS's configuration was
// read; otherwise it stays), the nick "Kestrix" and the real name empty.
void applyRobotMode();
// The node number within 1..BBBS's node count (the count only when known); true
// when it had to change.
bool clampNode(std::string& nodeText);
// Flashes the title line: six colour changes 100 ms apart, ending as it began.
void flashTitle();
