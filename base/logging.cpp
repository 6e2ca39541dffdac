/*
 * Defines the tessivar logging category that logging.h declares for the program.
 */
#include "base/logging.h"

Q_LOGGING_CATEGORY(lcTessivar, "tessivar")
