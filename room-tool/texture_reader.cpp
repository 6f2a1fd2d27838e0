/*
 * Fills in each material's image, or the problem that prevented it. Threads take materials from a
 * shared counter; each one finds its picture in the scene or reads it from the model's folder,
 * decodes it and scales it down if needed. A failure stays with its own material and the rest go
 * on.
 */
#include "texture_reader.h"

#include <stb/stb_image_resize.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "picture_decode.h"
#include "sandbox.h"

namespace room_tool {

namespace {

// Every byte of a regular file.
bool read_whole(int fd, std::string& bytes) {
  struct stat status;
  if (fstat(fd, &status) != 0) return false;
  bytes.resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  // A read may return fewer bytes than asked for, so it goes on from where the last one stopped.
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // At the end of a file read leaves errno alone, and the caller builds its message from errno.
    if (n == 0) errno = EIO;  // shorter than it was
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// At most kMaxTextureSide a side, resampled with stb's filter.
RgbImage capped(const unsigned char* pixels, int width, int height) {
  RgbImage image;
  // One factor for both sides keeps the proportions: a picture twice the limit wide and 10 high
  // gets 0.5 and ends 5 high. A thin strip could round to 0, hence the minimum of 1 below.
  const double shrink = std::min(1.0, static_cast<double>(kMaxTextureSide) / std::max(width, height));
  image.width = std::max(1, static_cast<int>(std::lround(width * shrink)));
  image.height = std::max(1, static_cast<int>(std::lround(height * shrink)));
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 3);
  if (shrink == 1.0) {
    std::copy(pixels, pixels + image.pixels.size(), image.pixels.begin());
  } else {
    // A stride of 0 tells stb that the rows are tightly packed.
    stbir_resize_uint8(pixels, width, height, 0, image.pixels.data(), image.width, image.height, 0, 3);
  }
  return image;
}

// The picture a texture reference names, decoded here, or why not.
void decode_texture(const aiScene* scene, const ModelFolder& folder, SceneMaterial& material) {
  const aiTexture* embedded = scene->GetEmbeddedTexture(material.texture.c_str());
  // In assimp a height of 0 marks a compressed picture, with mWidth its size in bytes; otherwise
  // pcData holds width times height texels, whose alpha is dropped here.
  if (embedded != nullptr && embedded->mHeight != 0) {
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < size_t{embedded->mWidth} * embedded->mHeight; ++i) {
      rgb.insert(rgb.end(), {embedded->pcData[i].r, embedded->pcData[i].g, embedded->pcData[i].b});
    }
    material.image = capped(rgb.data(), static_cast<int>(embedded->mWidth), static_cast<int>(embedded->mHeight));
    return;
  }
  // Assimp writes references to embedded textures as "*0", "*1" and so on, so this can't be a file
  // name.
  if (embedded == nullptr && material.texture[0] == '*') {
    material.problem = "not in the model";
    return;
  }
  std::string file;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(embedded != nullptr ? embedded->pcData : nullptr);
  size_t size = embedded != nullptr ? embedded->mWidth : 0;
  if (embedded == nullptr) {
    const int fd = folder.open(material.texture, material.problem, &material.file);
    if (fd < 0) return;
    const bool whole = read_whole(fd, file);  // read, whether or not it decodes
    // Saved first, because close may change errno.
    const int error = errno;
    close(fd);
    if (!whole) {
      material.problem = std::string("unreadable (") + strerror(error) + ")";
      return;
    }
    bytes = reinterpret_cast<const unsigned char*>(file.data());
    size = file.size();
  }
  int width = 0, height = 0;
  std::string reason;
  unsigned char* pixels = decode_picture(bytes, size, width, height, reason);
  if (pixels == nullptr) {
    material.problem = "unreadable (" + reason + ")";
    return;
  }
  material.image = capped(pixels, width, height);
  free_picture(pixels);
}

}  // namespace

// A thread the system won't start leaves its share to the others.
void decode_textures(const aiScene* scene, const ModelFolder& folder, std::vector<SceneMaterial>& materials) {
  std::vector<SceneMaterial*> textured;
  for (SceneMaterial& material : materials) {
    if (!material.texture.empty() && material.problem.empty()) textured.push_back(&material);
  }
  const auto total = static_cast<uint32_t>(textured.size());
  // Each index goes to one thread, so no two threads write to the same material.
  std::atomic<uint32_t> next{0};
  std::mutex pipe;
  uint32_t decoded = 0;
  auto work = [&] {
    for (uint32_t i = next++; i < total; i = next++) {
      decode_texture(scene, folder, *textured[i]);
      // Counting and sending under one lock keeps the notes whole and their counts rising.
      const std::lock_guard<std::mutex> lock(pipe);
      send_progress(kConfinedResultFd, {ProgressNote::Stage::kTextures, ++decoded, total});
    }
  };
  std::vector<std::thread> threads;
  // The calling thread works too, so it is taken off: 3 textures on 8 processors need 2 helpers,
  // and no textures need 0. hardware_concurrency may return 0 when it can't tell.
  const unsigned helpers = std::min(total, std::max(1u, std::thread::hardware_concurrency())) - (total > 0);
  try {
    while (threads.size() < helpers) threads.emplace_back(work);
  } catch (const std::system_error&) {
  }
  work();
  // The threads use this function's locals by reference, so they must end before it returns.
  for (std::thread& thread : threads) thread.join();
}

}  // namespace room_tool
