#include "tests/sample/sample_install.h"

#include <windows.h>

#include "platform/files.h"
#include "tests/harness/harness.h"

#ifndef VORN_SAMPLE_INSTALL
#error "VORN_SAMPLE_INSTALL names the sample install folder as a Windows path"
#endif

void copy_tree(const std::string& from, const std::string& to) {
  make_dirs(to);
  for (const std::string& name : folder_names(from)) {
    const std::string source = from + "\\" + name, target = to + "\\" + name;
    if (GetFileAttributesA(source.c_str()) & FILE_ATTRIBUTE_DIRECTORY) {
      copy_tree(source, target);
    } else {
      CopyFileA(source.c_str(), target.c_str(), FALSE);
    }
  }
}

std::string sample_install_dir() { return VORN_SAMPLE_INSTALL; }

std::string make_sample_install(const std::string& name) {
  const std::string base = make_work_folder(name);
  copy_tree(sample_install_dir(), base);
  return base;
}
