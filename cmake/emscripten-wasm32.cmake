# Build for WebAssembly with Debian's Emscripten: the player's engine alone,
# as a .wasm a page, an AudioWorklet or Node.js instantiates itself.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# Emscripten's JavaScript tools need Debian's acorn, which only Debian's own
# Node.js finds by itself: another Node.js first on the path does not.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
