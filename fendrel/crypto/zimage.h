#pragma once
// Preparing an image file for the boot loader: a 200-byte header tagged "oxem" in front of the
// image (or the refreshed header of an image that has one), optional filler, and the image,
// encrypted under content key 1 for the AES and ARC4 cipher types.
//
// Header (numbers 32-bit big-endian):
//   0 tag "oxem" | 4 cipher type | 8 image length | 12 load address | 16 byte sum of the input file
//   20 version text (32) | 52 SHA-1 of the plain image | 72 SHA-1 of the encrypted image
//   92 content keys (48) | 140 reserved (40) | 180 SHA-1 of bytes 0..179
// Bytes 52..179 are stored encrypted under the master key for the AES and ARC4 types.

#include "zkeys.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::size_t IMAGE_HEADER_SIZE = 200;
constexpr std::size_t HDR_CIPHER = 4;
constexpr std::size_t HDR_LENGTH = 8;
constexpr std::size_t HDR_START_ADDRESS = 12;
constexpr std::size_t HDR_CHECKSUM = 16;
constexpr std::size_t HDR_VERSION = 20;
constexpr std::size_t HDR_VERSION_SIZE = 32;
constexpr std::size_t HDR_PLAIN_DIGEST = 52;
constexpr std::size_t HDR_ENCRYPTED_DIGEST = 72;
constexpr std::size_t HDR_KEYS = 92;
constexpr std::size_t HDR_KEYS_SIZE = 48;
constexpr std::size_t HDR_RESERVED = 140;
constexpr std::size_t HDR_DIGEST = 180;
constexpr std::size_t HDR_SECURED = HDR_PLAIN_DIGEST; // first byte kept under the master key
constexpr std::size_t HDR_SECURED_SIZE = HDR_DIGEST - HDR_PLAIN_DIGEST;
constexpr std::uint8_t HDR_FILLER = 0x33;
constexpr std::size_t IMAGE_PIECE_SIZE = 1024;
constexpr char IMAGE_TAG[] = "oxem";

constexpr std::size_t PATH_MAX_CHARS = 128;
constexpr std::size_t VERSION_MAX_CHARS = 31;

// The tool's working record: the parameters and the keys of one call.
struct wztlCrypt_t
{
    int cipher;
    int genkeys;
    char infile[PATH_MAX_CHARS + 1];
    char outfile[PATH_MAX_CHARS + 1];
    char keyfile[PATH_MAX_CHARS + 1];
    char version[VERSION_MAX_CHARS + 1];
    std::uint32_t startaddr;
    char passphrase[PASSPHRASE_MAX + 1];
    std::uint32_t hdrpad;
    zkeys_t keys;
};

// Writes job.outfile from job.infile with the keys of job.keyfile. 0 or -1 with message set.
// The output is written beside its target and renamed over it, so it may be the input itself.
int burnFile(wztlCrypt_t& job, std::string& message);
