// Must not build: the database including the radio link beside it.
#include "comm/radio_command.hpp"
