// A plain ustar archive of a few files, for a pupil's export.
#pragma once
#include <string>

namespace klas {

class Tar {
 public:
  void Add(const std::string& name, const std::string& bytes);
  std::string Finish();

 private:
  std::string out_;
};

}  // namespace klas
