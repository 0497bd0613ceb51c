// The program's version number, as --version prints it.
#pragma once

#define ZERIK_VERSION "1.1"
