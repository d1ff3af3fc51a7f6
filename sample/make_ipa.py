#!/usr/bin/env python3
"""Writes the sample game's .ipa: Payload/vorn.app with the executable VORN.

Usage: make_ipa.py VORN IPA
"""
import sys
import zipfile

with zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as ipa:
    ipa.writestr("iTunesMetadata.plist", "<plist>sample</plist>\n")
    ipa.write(sys.argv[1], "Payload/vorn.app/vorn")
    ipa.writestr("Payload/vorn.app/Info.plist", "<plist>Vorn (sample game)</plist>\n")
