#pragma once

// The link COM<n> in the console's ports directory, pointing at the device while the load
// runs.

#include <filesystem>
#include <string>

namespace pelmora::loadsim {

// Where the console looks for its links; throws std::runtime_error when no home is found.
std::filesystem::path PortsDirectory();

class ComLink {
  public:
    // Creates the directory when missing and replaces a dangling link. Throws
    // std::runtime_error when the name is taken by a link to a live device or by anything else.
    ComLink(const std::filesystem::path& directory, int number,
            const std::filesystem::path& device);
    // Removes the link, unless it has come to point elsewhere.
    ~ComLink();
    ComLink(const ComLink&) = delete;
    ComLink& operator=(const ComLink&) = delete;

    const std::filesystem::path& path() const { return linkPath; }

  private:
    std::filesystem::path linkPath;
    std::filesystem::path device;
};

}  // namespace pelmora::loadsim
