#include "SetSupport.hpp"
