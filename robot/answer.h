// What a command answered: it did its job, or it ran and its answer is that it
// could not (no such user or topic, a file missing). The answer text has gone
// out either way; `ambro --run` turns the second into its own exit code.
#pragma once

enum class Answer { Done, CouldNot };
