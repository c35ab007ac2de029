// Taking this run's entries off the output file again, on every end that
// comes before the list is replaced: until then the list still holds every
// entry, and an entry left in the output too would stand twice after the
// next run.
#pragma once

namespace filsift {

enum class TakeBack {
  kNone,         // nothing of this run's stands in the output
  kDone,         // the output stands as it was before the run
  kOthersWrote,  // another program wrote to it meanwhile: left as it is
  kMoved,        // the name no longer names the file written: left as it is
  kFailed,       // the output could not be put back
};

// The list was replaced: the run is complete, and nothing is taken back.
bool ListReplaced();

// Deletes the temporary file (the run's own, made exclusively) without a
// look at it first, and notes that it is gone: on some systems its name
// stands until the run lets go of its last handle on it. 0 or a DOS error
// code.
int DeleteTemporaryFile();

// Where the list was not replaced, puts the output file back as it stood
// before the run: cut back to its old length, with what the open cut from
// its end put back; a file this run created is deleted. Nothing to do
// (kNone) where the run changed nothing in it (a file it created and left
// empty is the caller's to delete). Done once; a later call gives the same
// answer.
TakeBack TakeBackOutput();

}  // namespace filsift
