#!/usr/bin/env python3
"""Writes a packed OpenDocument text: make_odt.py OUT.odt IMAGE WIDTH_MM HEIGHT_MM [...].
Each image (SVG or PDF, by its extension) stands in its own paragraph at the given size."""
import os
import sys
import zipfile

out, args = sys.argv[1], sys.argv[2:]
images = [(args[i], args[i + 1], args[i + 2]) for i in range(0, len(args), 3)]
MIME = {".svg": "image/svg+xml", ".pdf": "application/pdf"}

paragraphs, entries = [], []
for n, (path, width, height) in enumerate(images):
    ext = os.path.splitext(path)[1].lower()
    inner = "Pictures/image%d%s" % (n, ext)
    entries.append((inner, path, MIME[ext]))
    paragraphs.append(
        '<text:p text:style-name="Standard"><draw:frame draw:name="image%d" text:anchor-type="as-char" '
        'svg:width="%smm" svg:height="%smm"><draw:image xlink:href="%s" xlink:type="simple" '
        'xlink:show="embed" xlink:actuate="onLoad" draw:mime-type="%s"/></draw:frame></text:p>'
        % (n, width, height, inner, MIME[ext]))

content = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3">'
    '<office:body><office:text>' + "".join(paragraphs) + '</office:text></office:body>'
    '</office:document-content>\n')
manifest = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
    'manifest:version="1.3">'
    '<manifest:file-entry manifest:full-path="/" '
    'manifest:media-type="application/vnd.oasis.opendocument.text"/>'
    '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
    + "".join('<manifest:file-entry manifest:full-path="%s" manifest:media-type="%s"/>' % (inner, mime)
              for inner, _, mime in entries)
    + '</manifest:manifest>\n')

with zipfile.ZipFile(out, "w") as z:
    # The media type comes first and uncompressed, as OpenDocument packages require.
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text",
               compress_type=zipfile.ZIP_STORED)
    z.writestr("META-INF/manifest.xml", manifest, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("content.xml", content, compress_type=zipfile.ZIP_DEFLATED)
    for inner, path, _ in entries:
        z.write(path, inner, compress_type=zipfile.ZIP_DEFLATED)
