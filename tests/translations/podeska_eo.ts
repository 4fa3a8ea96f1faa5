<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Tests only, never installed: a language nobody ships, translating one item of the main
     window's Help menu, so a test can tell a loaded translation from the English text. -->
<TS version="2.1" language="eo">
<context>
    <name>TMainForm</name>
    <message>
        <source>About...</source>
        <translation>Pri Podeska...</translation>
    </message>
</context>
</TS>
