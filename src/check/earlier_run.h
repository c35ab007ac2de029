// Finishing the work of a run that was killed, or lost its power, before
// it replaced the list: the record it left beside the list (check/
// run_record.h) tells what it began.
#pragma once

namespace filsift {

// With the list's lock held: where an earlier run's record stands and the
// list was not replaced, puts the output file back as it stood before that
// run (only where what stands past its old end is that run's own text),
// deletes that run's temporary file and its record, and says so in one
// line; where the list was replaced, removes the record. A record that
// cannot be acted on safely is left, named in a message, and the run ends
// with 243, nothing changed.
void FinishEarlierRun();

}  // namespace filsift
