/*
 * Holds the process's single StartParameters, built on the first call.
 */
#include "core/start_parameters.h"

StartParameters& StartParams()
{
    static StartParameters parameters;
    return parameters;
}
