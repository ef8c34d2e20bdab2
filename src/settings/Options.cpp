/*
 * Defines the program's single shared TOption and TDemographic instances.
 */
#include "settings/Options.h"

namespace parloo {

TOption Options;
TDemographic Demographics;

}  // namespace parloo
