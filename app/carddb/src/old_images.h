#pragma once
#include <filesystem>
#include <functional>
#include <string>

// Image files of cards taken over from the previous version's database.
namespace old_images {

// The picture that an old card's image value names. The value may hold a folder of the old
// installation (any mix of '\' and '/'); only its last part is used, and it is looked for in the
// "Image" folder beside the old database file and then beside the file itself. Empty when the
// value names no file there.
std::filesystem::path FindOldImage(const std::wstring& value, const std::filesystem::path& oldDatabase);

// Copies `from` to `to` (replacing `to`) when `from` is a regular file, not a link, and starts
// like a picture the image codec reads; the copy appears complete or not at all. False when nothing was copied.
bool CopyPicture(const std::filesystem::path& from, const std::filesystem::path& to);

// The smallest number n >= `start` for which none of the names "n.jpg", "n_A.jpg" and "n_B.jpg"
// is a file in `imageFolder` or is reported taken by `nameTaken` (the names stored cards use).
int FreeImageNumber(const std::filesystem::path& imageFolder, int start,
                    const std::function<bool(const std::wstring&)>& nameTaken = {});

}  // namespace old_images
