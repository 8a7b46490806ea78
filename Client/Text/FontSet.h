#pragma once
// The pixel sizes of one font family found in "Data\Startup\Fonts\<family>\", each loaded on
// first use. Fonts always come from the start-up content folder, also after joining a server.
// Owned by the FontManager. Main thread.

#include <memory>
#include <string>
#include <vector>

class Font;

class FontSet
{
public:
  struct Entry
  {
    std::unique_ptr<Font> mFont; // null until loaded
    unsigned mSize = 0;          // pixels
  };

  FontSet();
  ~FontSet();

  // Reads "Fonts\" + folder + fileName (folder with its trailing "\") and its first page. Null
  // after "Could not open font file: Fonts\<file name>" when the file cannot be read, without a
  // message when it is no font of this format, after a log line when it is damaged.
  static std::unique_ptr<Font> LoadFont(const std::string& folder, const std::string& fileName);

  // The entry to use for a wanted pixel size: the largest size not above it, else the
  // smallest. Null for an empty set. The choice weighs every size on its own rather than walking
  // the list from its first entry: a walk that starts at a size above the wanted one passes over
  // smaller sizes that fit (sizes 10, 12, 8, 9 listed in that order would give 8 for a wanted 9
  // although 9 exists), and folder listings come in no fixed order, so the same fonts would draw
  // differently from one machine to the next.
  Entry* Choose(unsigned wanted);

  std::vector<Entry> mEntries; // in file-name order
  std::string mName;           // lower case
};
