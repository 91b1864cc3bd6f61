#include "framework/media/sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace larch::media {
namespace {

using namespace std::string_literals;

TEST(Sniff, RecognisesSignatures) {
  const struct {
    std::string data;
    const char* type;
  } cases[] = {
      {"", "text/plain; charset=utf-8"},
      {"Hello, world\n", "text/plain; charset=utf-8"},
      {"<!DOCTYPE HTML><html>", "text/html; charset=utf-8"},
      {"<!doctype html>", "text/html; charset=utf-8"},
      {" \t\r\n<HTML>", "text/html; charset=utf-8"},
      {"<html ", "text/html; charset=utf-8"},
      {"<p>hi</p>", "text/html; charset=utf-8"},
      {"<!-- c -->", "text/html; charset=utf-8"},
      // A tag name must end in a blank or ">".
      {"<htmlx>", "text/plain; charset=utf-8"},
      {"<html", "text/plain; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"%PDF-1.4", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xEF\xBB\xBFtext", "text/plain; charset=utf-8"},
      {"\xFE\xFF\x00h"s, "text/plain; charset=utf-16be"},
      {"\xFF\xFEh\x00"s, "text/plain; charset=utf-16le"},
      {"GIF89a...", "image/gif"},
      {"\x89PNG\r\n\x1A\n\0\0"s, "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"BM....", "image/bmp"},
      {"\0\0\1\0"s, "image/x-icon"},
      {"RIFF\0\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\0\0\0\0WAVEfmt "s, "audio/wave"},
      {"ID3\3", "audio/mpeg"},
      {"OggS\0"s, "application/ogg"},
      {"\x1F\x8B\x08\0"s, "application/x-gzip"},
      {"PK\3\4", "application/zip"},
      {"wOFF", "font/woff"},
      {"\0\0\0\x18"
       "ftypmp42\0\0\0\0mp41isom"s,
       "video/mp4"},
      {"\0asm\1\0\0\0"s, "application/wasm"},
      {"text with a \x01 control", "application/octet-stream"},
      {"\0\0\0\0"s, "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_content_type(c.data), c.type) << c.data;
}

TEST(Sniff, LooksOnlyAtTheFirst512Bytes) {
  std::string data(sniff_length, 'a');
  EXPECT_EQ(sniff_content_type(data + "\x01"), "text/plain; charset=utf-8");
  data[sniff_length - 1] = '\x01';
  EXPECT_EQ(sniff_content_type(data), "application/octet-stream");
}

}  // namespace
}  // namespace larch::media
