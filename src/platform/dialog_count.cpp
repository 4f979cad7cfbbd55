/*
 * Holds the two dialog counters as function-local statics, returned by reference so that
 * CountScope can change them.
 */
#include "platform/dialog_count.h"

namespace ks {

int& OpenDialogCount() {
    static int count = 0;
    return count;
}

int& OpenRecordingDialogCount() {
    static int count = 0;
    return count;
}

bool OnlyRecordingDialogsOpen() {
    return OpenDialogCount() != 0 && OpenDialogCount() == OpenRecordingDialogCount();
}

}  // namespace ks
