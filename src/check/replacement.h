// The end of the pass: the new list takes the list's place in one step,
// after the last looks; until then the list stands whole.
#pragma once

namespace filsift {

// Puts the temporary file in place of the list, or ends the run with the
// list as it stands (and the output as it was) when that cannot be done.
void ReplaceInput();

}  // namespace filsift
