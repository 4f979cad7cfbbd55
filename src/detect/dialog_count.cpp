/*
 * Keeps the open dialog count in a function-local static starting at 0.
 */
#include "detect/dialog_count.h"

namespace ks {

int& OpenDialogCount() {
    static int count = 0;
    return count;
}

}  // namespace ks
