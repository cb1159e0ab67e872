#include <lower/Lower.h>
#include "../lower/Lower.h"
#include <vector>
