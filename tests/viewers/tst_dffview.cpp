#include "testmain.h"
TOLVANE_TEST_MAIN(QObject)
