// weegklas's command line: serve, and the admin's scriptable set-up.
#pragma once

namespace klas {

int Main(int argc, char** argv);

}  // namespace klas
