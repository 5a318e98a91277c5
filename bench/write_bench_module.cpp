// write_bench_module OUT.xm: writes the benchmarks' 32-channel song
// (bench/bench_modules.h) to a file, for the players that load it by path
// and not from this program: the WebAssembly build's tests and benchmark.
#include <cstdio>
#include <fstream>
#include <vector>

#include "bench/bench_modules.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_bench_module OUT.xm\n");
    return 2;
  }
  std::vector<uint8_t> bytes = WriteXm(bench::WideModule());
  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "write_bench_module: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
