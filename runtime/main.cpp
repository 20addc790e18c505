#include "runtime/program.h"

int main() { runtime::start_program(); }
