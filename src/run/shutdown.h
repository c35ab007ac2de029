// The exit handler: after an abnormal end it reports the state of every list
// file; at every end it gives back what start-up changed.
#pragma once

namespace filsift {

void ShutdownHandler();

}  // namespace filsift
