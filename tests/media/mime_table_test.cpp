#include "framework/media/mime_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace larch::media {
namespace {

std::string_view type_in_table(std::string_view extension) {
  for (const MimePair& pair : mime_table()) {
    if (pair.extension == extension) return pair.media_type;
  }
  return {};
}

TEST(MimeTable, HoldsExactlyTheFrameworkExtensions) {
  const std::string_view listed =
      ".3dm, .3dmf, .7z, .a, .aab, .aam, .aas, .abc, .ace, .acgi, .afl, .ai, .aif, .aifc, .aiff, "
      ".aim, .aip, .alz, .ani, .aos, .apk, .aps, .arc, .arj, .art, .asf, .asm, .asp, .asx, .au, "
      ".avi, .avs, .bcpio, .bin, .bmp, .boo, .book, .boz, .bsh, .bz, .bz2, .c, .c++, .cab, .cat, "
      ".cc, .ccad, .cco, .cdf, .cer, .cha, .chat, .chrt, .class, .com, .conf, .cpio, .cpp, .cpt, "
      ".crl, .crt, .crx, .csh, .css, .csv, .cxx, .dar, .dcr, .deb, .deepv, .def, .der, .dif, .dir, "
      ".divx, .dl, .dmg, .doc, .docm, .docx, .dot, .dotm, .dotx, .dp, .drw, .dump, .dv, .dvi, "
      ".dwg, .dxf, .dxr, .el, .eml, .env, .eps, .es, .etx, .evy, .exe, .f, .f77, .f90, .fdf, .fif, "
      ".fli, .flo, .flv, .flw, .flx, .fmf, .for, .fpx, .frl, .funk, .g, .g3, .gif, .gl, .gsd, "
      ".gsm, .gsp, .gss, .gtar, .gz, .gzip, .h, .hdf, .help, .hgl, .hh, .hlb, .hlp, .hpg, .hpgl, "
      ".hqx, .hta, .htc, .htm, .html, .htmls, .htt, .htx, .ice, .ico, .ics, .icz, .idc, .ief, "
      ".iefs, .iges, .igs, .ima, .imap, .inf, .ins, .ip, .isu, .it, .iv, .ivr, .ivy, .jam, .jav, "
      ".java, .jcm, .jfif, .jfif-tbnl, .jnlp, .jpe, .jpeg, .jpg, .jps, .js, .json, .jut, .kar, "
      ".karbon, .key, .kfo, .kml, .kmz, .kon, .kpr, .kpt, .ksh, .ksp, .kth, .kwd, .kwt, .la, .lam, "
      ".latex, .lha, .lhx, .list, .lma, .log, .lsp, .lst, .lsx, .ltx, .lzh, .lzx, .m, .m1v, .m2a, "
      ".m2v, .m3u, .man, .manifest, .map, .mar, .mbd, .mc$, .mcd, .mcf, .mcp, .me, .mht, .mhtml, "
      ".mid, .midi, .mif, .mime, .mjf, .mjpg, .mm, .mme, .mod, .moov, .mov, .movie, .mp2, .mp3, "
      ".mp4, .mpa, .mpc, .mpe, .mpeg, .mpg, .mpga, .mpp, .mpt, .mpv, .mpx, .mrc, .ms, .mustache, "
      ".mv, .my, .mzz, .nap, .naplps, .nc, .ncm, .nif, .niff, .nix, .nmbtemplate, .nsc, .numbers, "
      ".nvd, .o, .oda, .odb, .odc, .odf, .odg, .odi, .odm, .odp, .ods, .odt, .oex, .oga, .ogg, "
      ".ogv, .omc, .omcd, .omcr, .onepkg, .onetmp, .onetoc, .onetoc2, .otc, .otf, .otg, .oth, "
      ".oti, .otm, .otp, .ots, .ott, .p, .p10, .p12, .p7a, .p7c, .p7m, .p7r, .p7s, .pages, .part, "
      ".pas, .pbm, .pcl, .pct, .pcx, .pdb, .pdf, .pfunk, .pgm, .pic, .pict, .pkg, .pko, .pl, .plx, "
      ".pm, .pm4, .pm5, .png, .pnm, .pot, .potm, .potx, .pov, .ppa, .ppam, .ppm, .pps, .ppsm, "
      ".ppsx, .ppt, .pptm, .pptx, .ppz, .pre, .prt, .ps, .psd, .pvu, .pwz, .py, .pyc, .qcp, .qd3, "
      ".qd3d, .qif, .qt, .qtc, .qti, .qtif, .ra, .ram, .rar, .ras, .rast, .rexx, .rf, .rgb, .rm, "
      ".rmi, .rmm, .rmp, .rng, .rnx, .roff, .rp, .rpm, .rt, .rtf, .rtx, .rv, .s, .s3m, .s7z, "
      ".saveme, .sbk, .scm, .sdml, .sdp, .sdr, .sea, .set, .sgm, .sgml, .sh, .shar, .shtml, .sid, "
      ".sit, .sitx, .skd, .skm, .skp, .skt, .sl, .sldm, .sldx, .smi, .smil, .snd, .sol, .spc, "
      ".spl, .spr, .sprite, .spx, .src, .ssi, .ssm, .sst, .step, .stl, .stp, .sv4cpio, .sv4crc, "
      ".svf, .svg, .svr, .swf, .t, .talk, .tar, .tbk, .tcl, .tcsh, .template, .tex, .texi, "
      ".texinfo, .text, .tgz, .thmx, .tif, .tiff, .tr, .tsi, .tsp, .tsv, .turbot, .txt, .uil, "
      ".uni, .unis, .unv, .uri, .uris, .ustar, .uu, .uue, .vcard, .vcd, .vcf, .vcs, .vda, .vdo, "
      ".vew, .viv, .vivo, .vmd, .vmf, .voc, .vos, .vox, .vqe, .vqf, .vql, .vrml, .vrt, .vsd, .vst, "
      ".vsw, .w60, .w61, .w6w, .wav, .wb1, .wbmp, .web, .wiz, .wk1, .wmf, .wml, .wmlc, .wmls, "
      ".wmlsc, .word, .wp, .wp5, .wp6, .wpd, .wq1, .wri, .wrl, .wrz, .wsc, .wsrc, .wtk, .x-png, "
      ".xbm, .xdr, .xgz, .xif, .xl, .xla, .xlam, .xlb, .xlc, .xld, .xlk, .xll, .xlm, .xls, .xlsb, "
      ".xlsm, .xlsx, .xlt, .xltm, .xltx, .xlv, .xlw, .xm, .xml, .xmz, .xpi, .xpix, .xpm, .xsr, "
      ".xwd, .xyz, .z, .zip, .zoo, .zsh";
  std::set<std::string> expected;
  for (std::size_t start = 0; start < listed.size();) {
    const auto end = listed.find(", ", start);
    expected.emplace(listed.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  std::set<std::string> present;
  for (const MimePair& pair : mime_table()) {
    EXPECT_TRUE(present.emplace(pair.extension).second) << "twice: " << pair.extension;
    EXPECT_FALSE(pair.media_type.empty()) << pair.extension;
  }
  EXPECT_EQ(present, expected);
}

TEST(MimeTable, GivesTheFrameworkTypesOfCommonAndUnusualRows) {
  const struct {
    const char* extension;
    const char* type;
  } rows[] = {
      {".html", "text/html"},
      {".htm", "text/html"},
      {".mustache", "text/html"},
      {".css", "text/css"},
      {".js", "application/javascript"},
      {".json", "application/json"},
      {".xml", "text/xml"},
      {".txt", "text/plain"},
      {".text", "text/plain"},
      {".log", "text/plain"},
      {".conf", "text/plain"},
      {".com", "text/plain"},
      {".csv", "text/csv"},
      {".manifest", "text/cache-manifest"},
      {".ico", "image/x-icon"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".svg", "image/svg+xml"},
      {".bmp", "image/bmp"},
      {".pdf", "application/pdf"},
      {".zip", "application/zip"},
      {".gz", "application/x-compressed"},
      {".tar", "application/x-tar"},
      {".tgz", "application/gnutar"},
      {".exe", "application/octet-stream"},
      {".bin", "application/mac-binary"},
      {".rtf", "text/richtext"},
      {".shtml", "text/x-server-parsed-html"},
      {".doc", "application/msword"},
      {".xls", "application/excel"},
      {".ppt", "application/mspowerpoint"},
      {".map", "application/x-navimap"},
      {".otf", "application/vnd.oasis.opendocument.formula-template"},
      {".mp3", "audio/mpeg3"},
      {".ogg", "audio/ogg"},
      {".wav", "audio/wav"},
      {".mp4", "video/mp4"},
      {".mov", "video/quicktime"},
  };
  for (const auto& row : rows) EXPECT_EQ(type_in_table(row.extension), row.type) << row.extension;
}

TEST(MimeTable, PlatformPairsCoverOnlyExtensionsTheTableLacks) {
  for (const MimePair& pair : platform_media_types()) {
    EXPECT_TRUE(type_in_table(pair.extension).empty()) << pair.extension;
  }
  EXPECT_EQ(platform_media_types().size(), 18u);
}

}  // namespace
}  // namespace larch::media
