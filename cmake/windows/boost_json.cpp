// Boost.JSON compiled from its headers, once for the Windows build.
#include <boost/json/src.hpp>
