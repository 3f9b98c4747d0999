#pragma once
// The library's own TIFF reader: a small POSIX file class, the image block that readers and
// writers exchange, the abstract image stream and the TIFF stream.
//
// No exception leaves these classes: every failure sets the stream's sticky error flag and a
// fixed English text (ErrorText()) and the operation answers 0 or an empty block.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A file opened with open(2). Failures never throw; IsOpen() tells whether the open worked.
class CFile {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
  };
  static constexpr int hFileNull = -1;

  CFile() = default;
  // Opens at once; a failure leaves the file closed (IsOpen() false).
  CFile(const std::wstring& path, unsigned flags);
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  virtual ~CFile();

  // true when the file opened. modeCreate truncates unless modeNoTruncate is given.
  bool Open(const std::wstring& path, unsigned flags);
  void Close();
  bool IsOpen() const { return fd_ != hFileNull; }
  // Bytes actually read or written; short on end of file or failure.
  std::size_t Read(void* buffer, std::size_t count);
  std::size_t Write(const void* buffer, std::size_t count);
  // The new position, or -1 on failure.
  std::int64_t Seek(std::int64_t offset, int whence);
  std::int64_t GetPosition() const;
  // The length in bytes, -1 when closed.
  std::int64_t GetLength() const;
  bool SetLength(std::int64_t length);

 protected:
  int fd_ = hFileNull;
};

// A text file of 16-bit characters in the machine's byte order.
class CWideTextFile : public CFile {
 public:
  using CFile::CFile;
  // Appends one line to `text` up to and including its line feed; a carriage return right before
  // the final line feed is dropped. Answers the length of the text; 0 at the end of an empty file.
  int ReadTextLine(std::u16string& text);
  // Writes the characters, two bytes each, without terminator. Always 1.
  int WriteText(const std::u16string& text);
};

// An image block: an 80-byte "CL" header and the pixel rows, top row first, each
// ceil(width * bits / 8) bytes with no padding; palette pages append 3 * 2^bits palette bytes.
// Header: 0 "CL", 4 format word, 8 size word (width | height << 16), 12 resolution unit (TIFF's
// ResolutionUnit, 5 pixels per metre, -1 none), 16..28 x num, x den, y num, y den.
class ImageBlock {
 public:
  static constexpr std::size_t kHeaderSize = 80;
  explicit ImageBlock(std::size_t size) : bytes_(size, 0) {}

  std::uint8_t* Lock() {
    ++locks_;
    return bytes_.data();
  }
  void Unlock() {
    if (locks_ > 0) --locks_;
  }
  int LockCount() const { return locks_; }
  std::size_t Size() const { return bytes_.size(); }
  std::uint8_t* Data() { return bytes_.data(); }
  const std::uint8_t* Data() const { return bytes_.data(); }

  std::uint32_t FormatWord() const { return Get32(4); }
  int Width() const { return static_cast<int>(Get32(8) & 0xFFFF); }
  int Height() const { return static_cast<int>(Get32(8) >> 16); }
  int SamplesPerPixel() const { return static_cast<int>(FormatWord() & 3); }
  int BitsPerPixel() const { return static_cast<int>((FormatWord() >> 2) & 0x3F); }
  int Photometric() const { return static_cast<int>((FormatWord() >> 8) & 3); }
  int Compression() const { return static_cast<int>((FormatWord() >> 10) & 0x3F); }
  std::size_t RowBytes() const { return (static_cast<std::size_t>(Width()) * BitsPerPixel() + 7) / 8; }
  std::uint8_t* Pixels() { return bytes_.data() + kHeaderSize; }
  const std::uint8_t* Pixels() const { return bytes_.data() + kHeaderSize; }

  std::uint32_t Get32(std::size_t offset) const;
  void Put32(std::size_t offset, std::uint32_t value);

 private:
  std::vector<std::uint8_t> bytes_;
  int locks_ = 0;
};
using ImageBlockPtr = std::shared_ptr<ImageBlock>;

// A packed DIB of a block: BITMAPINFOHEADER (bottom-up rows), a colour table for 1-8 bits (for
// 1 and grey pages a ramp read through the photometric value), rows padded to 4 bytes, 24-bit
// pixels blue, green, red. Empty when the block is not a "CL" block or too small.
std::vector<std::uint8_t> BlockToDib(const ImageBlock& block);

// Compression codes of a stream (format word bits 10-15, directory, decoders, encoders).
enum TiffCompressionCode : int {
  kCompressNone = 1,
  kCompressLzw = 2,
  kCompressGroup4 = 3,
  kCompressPackBits = 4,
  kCompressHuffman = 8,
  kCompressGroup3 = 9,
};

// An image file opened on one page. Subclasses read the format's directory and pixels.
class CImageStream : public CFile {
 public:
  CImageStream();
  explicit CImageStream(const std::wstring& path);
  // Opens at once; a failure sets "Can't open file .".
  CImageStream(const std::wstring& path, unsigned flags);
  ~CImageStream() override;

  // Bits 0-1: a file is open, the extension flag; 2-7 bits per pixel; 8-9 photometric;
  // 10-15 compression code.
  virtual std::uint32_t GetFormatWord() const;
  virtual std::uint32_t GetSizeWord() const;
  // 1 when the file opened (error state cleared, remembered block forgotten); else 0 with
  // "Can't open file .".
  virtual int OpenFile(const std::wstring& path, unsigned flags);
  virtual void CloseFile();
  // Releases a block. Releasing the block ReadImage remembers is harmless: that block is then
  // not released again by the next ReadImage.
  virtual int FreeBlock(ImageBlockPtr& block);
  virtual ImageBlockPtr ReadRegion(int x, int y, int width, int height) = 0;
  virtual ImageBlockPtr ReadImage() = 0;
  virtual int WriteImage(std::uint32_t sizeWord, std::uint32_t formatWord, ImageBlock& block) = 0;
  virtual int ReadLine(std::uint8_t* buffer, int* lineNumber) = 0;
  // Writes the 80-byte header of a block from the stream's state (no resolution here).
  virtual int WriteBlockHeader(ImageBlock& block) const;
  // A block from a packed DIB (BITMAPINFOHEADER, colour table, rows); resolution unit 5 with the
  // DIB's pixels per metre. Fails with "Not valid DIB structure." or "Bits per pixel not
  // supported." (16 and 32 bits).
  ImageBlockPtr DibToBlock(const std::vector<std::uint8_t>& dib);

  // 1 when the opened path ends in "." and the own extension (any case); 0 with "No file
  // opened ." when no file is open.
  int HasOwnExtension();
  void ResetLineReading() {
    linePosition_ = 0;
    linesRead_ = 0;
  }

  bool HasError() const { return error_; }
  const std::string& ErrorText() const { return errorText_; }
  const std::wstring& Path() const { return path_; }

  // Directory values, read directly by callers after a directory read.
  int width = 0;
  int height = 0;
  int samplesPerPixel = 1;
  int bitsPerPixel = 0;
  int photometric = 0;
  int dpiX = 0;
  int dpiY = 0;
  int compression = kCompressNone;

 protected:
  // Sets the sticky error; always answers 0 so callers can `return Fail("...")`.
  int Fail(const char* text);
  void ClearError() {
    error_ = false;
    errorText_.clear();
  }

  ImageBlockPtr lastBlock_;
  unsigned openFlags_ = 0;
  std::wstring ownExtension_;
  int extensionFlag_ = 0;
  std::int64_t linePosition_ = 0;
  int linesRead_ = 0;
  std::wstring path_;

 private:
  bool error_ = false;
  std::string errorText_;
};

// A TIFF file opened on one page. Reading rejects what would overrun the file or memory: IFD
// chains are followed at most kMaxPages steps and loops are refused, offsets and byte counts
// must lie inside the file, and pages are limited to 65535 pixels a side and kMaxPixelBytes.
class CTiffStream : public CImageStream {
 public:
  static constexpr int kMaxPages = 4096;
  static constexpr std::uint64_t kMaxPixelBytes = 512ull << 20;

  CTiffStream();
  // OpenFile, ReadDirectory; the caller checks HasError().
  CTiffStream(const std::wstring& path, unsigned flags, int page, const std::wstring* note);
  ~CTiffStream() override;

  int OpenPage(const std::wstring& path, unsigned flags, int page, const std::wstring* note);
  // Reads the directory of page `page` (from 1). An empty file succeeds with the defaults.
  int ReadDirectory(int page, const std::wstring* note);
  int WriteBlockHeader(ImageBlock& block) const override;

  ImageBlockPtr ReadRegion(int x, int y, int width, int height) override;
  ImageBlockPtr ReadImage() override;
  int WriteImage(std::uint32_t sizeWord, std::uint32_t formatWord, ImageBlock& block) override;
  int ReadLine(std::uint8_t* buffer, int* lineNumber) override;

  // Decoders. Each reads at most `size` input bytes and writes at most `capacity` output bytes.
  // PackBits of one row from the current file position; the position ends after the bytes used.
  int DecodePackBitsRow(std::uint8_t* destination, int rowBytes);
  // One LZW strip into `capacity` bytes; undoes Predictor 2 over rows of `width` pixels.
  int DecodeLzw(const std::uint8_t* input, std::size_t size, std::uint8_t* destination, std::size_t capacity,
                int width);

  // Directory values as read.
  int resolutionUnit = 2;
  std::uint32_t xResNum = 300, xResDen = 1, yResNum = 300, yResDen = 1;
  int photometricRead = 0;
  int littleEndian = 1;
  int bitsPerSample = 1;
  int planarConfig = 1;
  std::uint32_t colorMapOffset = 0;
  std::uint32_t rowsPerStrip = 0xFFFFFFFF;
  std::uint32_t stripOffsets = 0;
  int stripOffsetsType = 4;
  std::uint32_t stripCount = 1;
  std::uint32_t stripByteCounts = 0;
  int stripByteCountsType = 4;
  int tiled = 0;
  std::uint32_t tileWidth = 0, tileLength = 0, tilesAcross = 0, tilesDown = 0, tileCount = 0;
  std::uint32_t tileOffsets = 0;
  int tileOffsetsType = 4;
  std::uint32_t tileByteCounts = 0;
  int tileByteCountsType = 4;
  // Entry counts of the four array tags; arrays of up to 4 bytes sit in the value field itself.
  std::uint32_t stripOffsetsN = 1, stripByteCountsN = 1, tileOffsetsN = 1, tileByteCountsN = 1;
  int orientation = 1;
  std::uint32_t xResOffset = 0, yResOffset = 0;
  std::uint32_t newSubfileType = 0;
  int fillOrder = 1;
  std::uint16_t predictor = 1;
  std::uint32_t t4Options = 0;
  std::uint8_t palette[256 * 3] = {};
  std::uint8_t bitReverse[256] = {};
  std::wstring note;

  // Next 16 or 32 bits in the file's byte order; `ok` false on a short read.
  std::uint16_t Read16(bool* ok = nullptr);
  std::uint32_t Read32(bool* ok = nullptr);
  // The SHORT held in a value field (its first two bytes in the file's byte order).
  std::uint16_t ShortOf(std::uint32_t field) const {
    return littleEndian ? static_cast<std::uint16_t>(field & 0xFFFF) : static_cast<std::uint16_t>(field >> 16);
  }

 private:
  int ReadEntries();
  // Value i of a strip or tile array of `count` entries of `type` whose value field is `field`.
  bool ArrayValue(std::uint32_t field, int type, std::uint32_t count, std::uint32_t i, std::uint32_t* value);
  bool SeekTo(std::uint32_t offset);
  // Reads the strip's bytes (bounded by the file) into `data`.
  bool ReadBytesAt(std::uint32_t offset, std::uint32_t count, std::vector<std::uint8_t>& data);
  // Decodes `rows` rows of `stripWidth` pixels from the strip at `offset` into at most `capacity`
  // bytes. `consumed` gets the bytes a modified Huffman strip used (0 uncompressed and PackBits).
  int DecodeStrip(std::uint8_t* destination, std::size_t capacity, std::uint32_t offset, std::uint32_t byteCount,
                  int stripWidth, int rows, std::uint32_t* consumed);
  // Bilevel CCITT strips; white is 0 in the output. `rowBytes` per row, `rows` rows.
  int DecodeHuffmanRows(const std::uint8_t* input, std::size_t size, std::uint8_t* destination, int stripWidth,
                        int rows, std::uint32_t* consumed);
  int DecodeGroup3(const std::uint8_t* input, std::size_t size, std::uint8_t* destination, int stripWidth, int rows);
  int DecodeGroup4(const std::uint8_t* input, std::size_t size, std::uint8_t* destination, int stripWidth, int rows);
  void UndoPredictor(std::uint8_t* data, std::size_t size, int stripWidth);
  bool ReadPalette(std::uint8_t* out);
  bool ReadingAllowed();

  std::int64_t fileLength_ = 0;
};
