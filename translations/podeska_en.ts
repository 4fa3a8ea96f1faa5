<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ActionTransport</name>
    <message>
        <source>nothing to send</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>sent %1 bytes, received %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Appcast</name>
    <message>
        <source>the document is no RSS feed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ButtonIcons</name>
    <message>
        <source>Lights</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Projector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bell</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Play</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Icon</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangeLanguage</name>
    <message>
        <source>There are no other languages available for your device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server could not be contacted. Ensure that you have an active Internet connection. If the problem persists, visit %1 for support.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DeviceNameRules</name>
    <message>
        <source>1 Character Remaining</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 Characters Remaining</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HttpGet</name>
    <message>
        <source>not an http address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unsupported scheme &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no host in the address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not an HTTP answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>answer header too long</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connection closed without an answer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the answer names more than one Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the answer&apos;s Location holds a control character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the redirect&apos;s address holds a control character</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>redirect to %1 refused: only the same host and port are followed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>too many redirects (more than %1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ISOLocale</name>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LogTypes</name>
    <message>
        <source>Vozeve Rudiduv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vozeve Rudiduv XML Responses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Communications</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Manager Decode Detail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB Serial Device Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>USB Serial Device Removed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MainState</name>
    <message>
        <source>Sensory Initialization Error 0x%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error has been detected in your system.<byte value="xd"/>
Voice commands may not function properly.<byte value="xd"/>

Restart the device to clear the error.<byte value="xd"/>
If the error persists, please contact Velunor.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NameRules</name>
    <message>
        <source>You must enter a recording title.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The title contains characters that are not valid for a file name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Start Time must be earlier than the End Time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must check at least one day for this entry to apply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This entry overlaps the parameters of an existing entry. Please modify your schedule so that there is no overlap.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must enter a name for the recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is already a recording with that name. Please enter a unique name for the recording.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PerformUpdate</name>
    <message>
        <source>The update could not be completed. Please visit %1 for support.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Podeska</name>
    <message>
        <source>Podeska is already running!</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>An error occurred and the device could not be updated. <byte value="xd"/>Close this message, turn the device off and back on and start the update again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordingChecks</name>
    <message>
        <source>The device is muted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No teacher microphone is on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The battery of microphone %1 is almost empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound has reached the recording for 1 second. Check the microphone and the recording input.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound has reached the recording for %1 seconds. Check the microphone and the recording input.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ShippedComponents</name>
    <message>
        <source>windows, networking, XML, the system bus and regular expressions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>password protection; image encryption in the firmware library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>regular expressions, through Qt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>compression, through Qt</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>keyboard shortcuts that work in every program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>noticing a device plugged in or removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the system&apos;s C library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the C++ run-time library</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the Java virtual machine that runs the recording module</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>encoding of recordings in the recording module</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SocketIo</name>
    <message>
        <source>connection refused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>timed out</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>connection reset</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>host unreachable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bad port %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>host not found</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SoftwareUpdateChecker</name>
    <message>
        <source>the update feed is larger than %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no answer within the time limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the update feed cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SupportBundle</name>
    <message>
        <source>Could not write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not make a temporary folder: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not pack the support bundle: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TAboutForm</name>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velunor Podeska</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright © Velunor. All rights reserved.
Velunor, Torvik, Vozeve Rudiduv and Podeska are trademarks of Velunor.
This program is protected by copyright law and international treaties.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online &amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Online Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the online help in your web browser</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Licenses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Licenses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lists the open-source components and their licences</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TActionResultsForm</name>
    <message>
        <source>Test Results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Result</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending the actions of &quot;%1&quot;...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not sent</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Every action was sent.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n action(s) failed.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TActivityItem</name>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TBrowserForm</name>
    <message>
        <source>CM Firmware Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Go</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Parvix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Parvix</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Parvix firmware utility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pages open in your web browser.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCaptureActivity</name>
    <message>
        <source>An unknown error occurred and the recording could not be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be finalized because an unexpected error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Duration: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incomplete Recording: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused Recording: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Error: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoding: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Queued for Encoding: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoding Error: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Encoded: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The defined Save Location does not exist, or is invalid. Please enter or select a new Save Location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Save Location does not allow writing of files. Please select a new Save Location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The location you have chosen has insufficient storage space available for current application requirements. Please choose a different location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is an unfinished recording named &apos;%1&apos;.<byte value="xd"/><byte value="xd"/>Do you want to finalize the recording?<byte value="xd"/><byte value="xd"/>If you click No the unfinished recording will be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording has been stopped because the temporary storage location is full. You can finalize the recording up to this point or it will be deleted.<byte value="xd"/>Do you want to finalize the recording?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source><byte value="xd"/><byte value="xd"/>The recording will be finalized up to this point. Delete files to free up space on your hard drive to make new recordings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can either free up disk space on the disk that contains the current Recording Save Location or choose a new Recording Save Location on another disk. If you change the location all subsequent recordings will be made to that location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording &apos;%s&apos; could not be saved because the Recording Save Location is no longer available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You can choose a new Recording Save Location on another disk. All subsequent recordings will be made to that location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be saved to the new location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopping the task will delete the recording. Are you sure you want to delete it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The encoding has already completed and the file is available in your Recording Save Location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The task could not be stopped.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TCaptureTrayIcon</name>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current Recording: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TChangeNameForm</name>
    <message>
        <source>Change Device Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name the device shows, at most 12 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>12 characters remaining</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saves the name to the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes the window without changing the name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device name cannot be blank. Please enter a valid device name.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TChangeOutputDirForm</name>
    <message>
        <source>Change Output Directory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Save Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free Space:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the Save Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to cancel the recording?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TConfirmFirmwareDownloadForm</name>
    <message>
        <source>Confirm Firmware Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update v%1 is available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General performance and stability improvements.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Details for this release are:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to download and install this update?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TControlLayout</name>
    <message>
        <source>the file %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file %1 cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file %1 is larger than %2 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the elements are nested more than %1 deep</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1, column %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the root element is &quot;%1&quot;, not &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Global Setting &quot;%1&quot; cannot be used. %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TControlPanelForm</name>
    <message>
        <source>Layout File (*.VNLayout)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control Panel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password you entered is not valid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred and the button layout could not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run &quot;%1&quot;?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred and the button layout could not be imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred and the button layout could not be exported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select File to Load</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to load the Global Setting values in this file?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save File</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TDiagnosticOptionsForm</name>
    <message>
        <source>Save Support Bundle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support bundles (*.tar.gz)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostic Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Log the details of:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log types</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Each checked item writes its details to the diagnostic file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check &amp;All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostic &amp;File:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostic File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open log file in default editor for .log files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open log file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save Support &amp;Bundle...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saves the logs, the settings without the password, versions and device details in one file to send to support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support bundle saved</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support bundle saved to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The support bundle could not be saved.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>include AV settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adds the values of the control panel&apos;s global settings to the support bundle. They are device addresses and may hold user names and passwords.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TEditActionForm</name>
    <message>
        <source>Edit Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Controller Event</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halvex Call</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halvex Alert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halvex / Quendor Trigger</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Controller Serial Transmit (#COM)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HTTP GET Request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Raw Network Socket</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Description</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action &amp;Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(no Global Settings)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Event Number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Caller Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trigger Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halvex</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quendor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CM Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert into Serial Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CM Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait Time in milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wait Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert into URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert into Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select the Global Setting that contains the server address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select the Global Setting that contains the calling device address.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select the Global Setting that contains the device address the event is sent to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select the Global Setting that contains the port number for the device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a description for the action.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the trigger name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the serial data to be transmitted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the URL for the HTTP request.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the text to send.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TEditControlForm</name>
    <message>
        <source>Control Editor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Button is &amp;Visible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Actions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Action</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Run the button&apos;s actions once and show what happened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>As&amp;k before running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat When Held</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> milliseconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat Delay</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xport...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Import...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get &amp;Templates Online...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Require Password to Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Enable...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>T&amp;itle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I&amp;con</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TEditDevicesForm</name>
    <message>
        <source>Edit Device Names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DVD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MP3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TV</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The name of the audio device, at most 12 characters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 icon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The picture shown for the audio device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Saves the names and icons to the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closes the window without changing the devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A device name cannot be blank. Please set all device names.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TEditMacroForm</name>
    <message>
        <source>Edit Shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Global Setting name cannot be blank.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is already a Global Setting with this name. Every Global Setting must have a unique name.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TEditNamingRuleForm</name>
    <message>
        <source>Edit Naming Rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Days of the Week</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End Time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TErrorForm</name>
    <message>
        <source>Ignore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Restart Device</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFirmwareUpdateForm</name>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update state</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ready to update your device.<byte value="xd"/>
<byte value="xd"/>
Click Start Update to begin.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No device is connected. Connect the device you want to update to your computer with the USB cable, then click Start Update again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More than one device is connected. Connect only the device you want to update, disconnect the others, then click Start Update again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A lesson is being recorded. Stop the recording, then click Start Update again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your computer is running on battery power with %1% left. If it shuts down during the update, the device may be left unusable. Connect the computer to power before you go on.

Start the update anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A firmware update of the tower is running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reboot Torvik Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cycle the power on your Torvik Device.<byte value="xd"/>Then click OK.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TFirmwareUpdateSession</name>
    <message>
        <source>Please visit </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> for support.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be completed because the update file could not be found. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be completed. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update in progress. Please wait...<byte value="xd"/><byte value="xd"/>Do not disconnect the device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be completed because the update file could not by accessed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An error occurred and the update could not be completed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be completed because the connection with the device has been lost. Please connect the device to your computer with the USB cable and restart the update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be completed because the update command could not be sent to the device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for Device...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Starting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To continue the update, please turn the device off and back on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not be completed. Please connect the device to your computer with the USB cable and restart the update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Waiting for request...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 %2 bytes - %3%</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transferring...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update process failed. <byte value="xd"/>Close this message, turn the device off and back on and start the update again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update could not release the connection to the device. It is released as soon as possible; if the device does not respond, disconnect it and connect it again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TKeepAwake</name>
    <message>
        <source>A lesson recording or encoding is running</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TLessonCapture</name>
    <message>
        <source>Personalize this button to open the online location where students will access uploaded recordings, e.g. Google Drive™.<byte value="xd"/><byte value="xd"/>Do you want to open the Settings to define this location?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video Only, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Only, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Video &amp; Audio, </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be resumed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is already a recording in process.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be paused.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be finalized.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are no suitable audio devices on this computer. The application will not be available for recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Recording Save Location is not valid. Please select a valid location in the recording Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Recording Save Location cannot be accessed. Please verify the location is correct in the recording Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current Recording: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not Recording</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TLevelMeter</name>
    <message>
        <source>Input level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 dB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No reading</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input level: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TLicensesForm</name>
    <message>
        <source>Licenses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velunor Podeska and its recording module use the following open-source components. Each is used under its own licence; its source code can be obtained at the address given.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Licence</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Source code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open-source components and their licences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>There are recording tasks in progress. Are you sure you want to exit?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hot key not available on this desktop: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check before recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device update in progress...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device is restarting to complete the update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update file you have selected is for a different locale (%1) than is currently used on the device (%2) . Changing the locale will alter the language understood by the voice command system, and displayed on the LCD screen<byte value="xd"/><byte value="xd"/>Are you sure you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unlock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Vozeve Rudiduv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Video &amp;&amp; Audio</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>V&amp;ideo Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Audio Only</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Web Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume &amp;Up</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume &amp;Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Lock LCD</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Update from File...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>T&amp;ools</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mixer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Activity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recordings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to recording save location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open your web link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show lesson capture encoding</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There was an error communicating with the Device.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please disconnect and then reconnect the device.<byte value="xd"/>
If the problem persists, contact Velunor.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There are multiple Devices connected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect all devices and plug in the single device you want to use.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording will begin in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please do not turn off or disconnect the device from the computer unless prompted to do so.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update complete.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please turn the device off and back on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device update available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mute</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vozeve Rudiduv</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMicrophonesForm</name>
    <message>
        <source>Channel: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Version: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teacher microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Student microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mic Name...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1 name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Battery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, not active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Level %1 of 5</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TMixerForm</name>
    <message>
        <source>Microphone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>100 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>160 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>250 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>400 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>630 Hz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1.6 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2.5 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6.3 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>16 kHz</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Mixer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mixer pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Equalizer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Speaker Balancing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 volume value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume of the microphone on channel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Music</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Music audio in?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1 music audio in</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pressed when channel %1 carries music: its feedback control is on</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please purchase the Velunor Channel Expansion Module to use up to three additional microphones.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume of audio device %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change the names and pictures of the audio devices</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+12 db</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0 db</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-12 db</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Equalizer %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Boost or cut around %1, from -12 to +12 db</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adjust the volume of the expansion speakers relative to the volume of the device’s main speakers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expansion speakers volume value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Expansion speakers volume</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Volume</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TNamingRuleGrid</name>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Title</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>M</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>T</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>W</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Default rule</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rule</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TPowerMonitor</name>
    <message>
        <source>Suspends the device link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A recording or an encoding is running</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TPrivateSaveFile</name>
    <message>
        <source>Could not create a file in %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file is not open.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TProgressForm</name>
    <message>
        <source>Downloading update file. Please wait...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please Wait</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TRecordingBadge</name>
    <message>
        <source>Recording %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TRecoveryForm</name>
    <message>
        <source>Tower Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Update Required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Torvik device must be updated to operate correctly. The Update Now button will be enabled if an update is available on your system or can be downloaded from Velunor. Click it to start the update, otherwise click &quot;Update from File&quot; to use a file supplied by Velunor.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Update Available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update from File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit Application</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TRequestPasswordForm</name>
    <message>
        <source>Enter Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a password.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSelectLanguageForm</name>
    <message>
        <source>Select Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the Language and Country combination you want to install.

Changing to a new locale may affect the language used by voice commands and, for Torvik Tower, the text displayed on the  LCD.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language and country</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must select a language/country combination from the list.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSerialDebugForm</name>
    <message>
        <source>Velunor Podeska USB Serial Console</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSetPasswordForm</name>
    <message>
        <source>Set Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;New Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Confirm Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter a password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The confirmation password does not match the new password.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSetPasswordForm2</name>
    <message>
        <source>Require Password to Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSetRecordingNameForm</name>
    <message>
        <source>Set Recording Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Name</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TShortcutEdit</name>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TShortcutsList</name>
    <message>
        <source>Shortcuts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Shortcut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;hortcuts</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSingleInstance</name>
    <message>
        <source>The Velunor Podeska is already being run on this computer by user &apos;%1&apos;.<byte value="xd"/><byte value="xd"/>&apos;%1&apos; must quit Velunor Podeska before you can run it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Podeska cannot start: the file &quot;%1&quot;, which makes sure that only one Podeska runs on this computer, is not a plain file that Podeska can read. Ask your administrator to remove it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSoftwareUpdateForm</name>
    <message>
        <source>Software Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of Velunor Podeska is available!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Release notes:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release Notes &amp;Online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Release notes online</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open &amp;Download Page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open the download page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velunor Podeska %1 is now available; you are running %2. Would you like to open its download page?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This release comes without notes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The release notes are on the web.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TSoftwareUpdateUi</name>
    <message>
        <source>You are running the newest version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program could not find out whether a newer version exists.

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show what is new</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Velunor Podeska %1 is available</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TTowerSettingsForm</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Chooses the page of settings to show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clarivo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voxlead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voice Command</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bivox</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Range Extender</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resets the device settings to their defaults</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device name could not be saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to reset the device settings back to their defaults?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device settings could not be reset to their defaults.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Serial Number:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Firmware Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DSP Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Country and Language:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installed Modules:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installed Modules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The expansion modules installed in the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gives the device a new name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Change Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Loads firmware of another language and country into the device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clarivo %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How strongly the voice is made clearer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>For low background noise environments and for a more natural reproduction of your voice, use the Low setting. For environments with higher background noise, use the Mid or High setting.

Experiment with the right mix of microphone volume and Clarivo setting to find the optimal solution for your environment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clarivo affects voice channels only; auxiliary audio sources can be adjusted using the Equalizer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Voxlead enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lowers all other audio sources while the teacher speaks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop Down Level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Relative drop in volume from current master volume setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fade Up Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How quickly all other audio volume returns to previous level</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Faster</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fade Up Time %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use Voxlead to have the device automatically reduce the volume of all other audio sources including student microphones and auxiliary audio sources when you speak into the teacher microphone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel B</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The microphone channel that gives voice commands</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recognition Tolerance</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From Lenient at the bottom to Strict at the top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Strict</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lenient</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If the system is having trouble recognizing your voice commands, set the tolerance to a more lenient level. If the system is incorrectly identifying commands, set the tolerance to a more strict level.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bivox enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connects the device to web audio conferencing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use your device to communicate with other classrooms around the world using third party web audio conferencing services such as Skype™ or Adobe Connect™.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximize Coverage</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize Static</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From Minimize Static at the bottom to Maximize Coverage at the top</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TTrelmManager</name>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Params</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The record command was invalid.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Device Failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Windows Audio Device failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be started because the audio input device is not working properly.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording cannot be continued because your audio device has failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Unwritable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be written to disk.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be started because the recording cannot be written to the Recording Save Location. Please check the Recording Save Location specified in the Recording Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be finalized because the file cannot be written to the Recording Save Location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording cannot be continued because your output location cannot be written to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording &apos;%s&apos; could not be written to the Recording Save Location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output Disk Full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The storage disk is full.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be started because the specified Recording Save Location is full or unavailable. Please free up some space or specify a new Recording Save Location in the Recording Settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be finalized because the Recording Save Location is full or unavailable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording &apos;%s&apos; could not be saved because the Recording Save Location is full or unavailable.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Temp Disk Full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The temporary storage location is full.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be started because the temporary storage location is full. Please free some space on the disk: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be finalized because the temporary storage location is full.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording &apos;%s&apos; could not be saved because the temporary storage location is full. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bad State Change</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Velunor Podeska Recorder was busy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording cannot be continued because of an unrecoverable error.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exception</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unexpected error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>An unknown error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be started because an unknown error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording could not be finalized because an unexpected error occurred.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording cannot be continued because you have run out of disk space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There was an error encoding &apos;%1&apos;.<byte value="xd"/>%2<byte value="xd"/><byte value="xd"/>The recording will be deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module cannot be found. Please re-install Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module could not be started. Please re-install Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module could not load its Java environment. Please reinstall the Velunor Podeska application to correct this problem.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module is not responding. Please restart the Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module is not responding. Please restart your computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module could not start correctly. Please restart the Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module cannot access your computer hard drive. Please restart the Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module is already running. Please restart the Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Velunor Podeska could not communicate with the recording module. Please restart the Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The recording module encountered an error. Please restart the Velunor Podeska.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TVaduSettingsForm</name>
    <message>
        <source>The defined Save Location does not exist, or is invalid. Please enter or select a new Save Location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Save Location does not allow writing of files. Please select a new Save Location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must select an audio device to use for recording.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The location you have chosen has insufficient storage space available for current application requirements. Please choose a different location.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Record/Pause and Stop keyboard control key combinations cannot be the same.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The defined Save Location does not exist. If you cancel this dialog you may be unable to make recordings.<byte value="xd"/>Are you sure you want to cancel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Save Location does not allow writing of files. If you cancel this dialog you may be unable to make recordings.<byte value="xd"/>Are you sure you want to cancel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have not selected an audio device in the Audio Input field. If you cancel this dialog you will be unable to record using the Velunor Podeska.<byte value="xd"/>Are you sure you want to cancel?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings pages</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web Link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keyboard Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Save Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording &amp;Save Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose the save location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Free Space:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Audio Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Audio Input</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Configure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recording Quality</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Low</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Medium</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>High</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Schedule Based Naming</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter your class schedule to automatically title your recordings based on the time and day the recordings are made.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Naming rules</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Duplicate</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>* If a recording is made during a time which is not defined or is disabled in the schedule, this default Title will apply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Prompt for recording name before recording starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If checked you will be asked to confirm the recording name before each recording,<byte value="xd"/>
otherwise the schedule based name will be used automatically.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Web Link URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Web Link URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program the Web Quick Link button to easily open the web location where you will upload recordings for students to access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Assign keyboard shortcuts for controlling lesson capture.<byte value="xd"/>
<byte value="xd"/>
Keyboard shortcuts are shared with the operating system and many applications on a system.  If you try a combination that does not work, please use a different combination.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Record / Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Record / Pause</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S&amp;top</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Software Updates on Startup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Update Now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Device Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings are currently read-only.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Control Connection Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect with USB Control of Audio System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect with Network Control of Audio System</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(requires network card)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter or select an IP address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete IP Address from List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter or select a port number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Port Number from List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete IP Address %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Port Number %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There was an error getting a list of the audio inputs on your computer. Please restart the Velunor Podeska application and edit the Recording Settings again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select the Save Location</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must select a mapped drive - a path that begins with a drive letter.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have selected a removable drive. We recommend that you select a fixed disk for the Recording Save Location.<byte value="xd"/>Are you sure you want to use the location you selected?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have selected a network drive. We recommend that you select a fixed disk for the Recording Save Location.<byte value="xd"/>Are you sure you want to use the location you selected?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This audio device is no longer available, or cannot be configured.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete this entry?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password you entered is not valid.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TVaduTasksForm</name>
    <message>
        <source>Tasks</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Activity</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TWelcomeForm</name>
    <message>
        <source>Welcome</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Welcome to Velunor Podeska</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up recording in the options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set up recording</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opens the options and closes this window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Show this window when Podeska starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show this window when Podeska starts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TowerSettingsValues</name>
    <message>
        <source>Speaker Expansion Module</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Page Override Module</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Control / Network Module</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Channel Expansion Module</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The setting could not be saved to the device. Disconnect the device from the USB cable, reconnect it, and try again. If you continue to have problems, please visit </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> for support.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateCommands</name>
    <message>
        <source>The update server could not be contacted. Ensure that you have an active Internet connection. If the problem persists, visit %1 for support.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The file you selected is not a valid Velunor device firmware file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select Update File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Files (*.qbm)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UpdateHttp</name>
    <message>
        <source>no answer within the time limit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the answer is larger than %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>received %1 bytes, the list states %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not a firmware image (no &quot;oxem&quot; header)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the list states %1 bytes, more than the %2 bytes an image may have</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the image is larger than the %1 bytes the list states</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the image is larger than %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VNBaseAction</name>
    <message>
        <source>longer than %1 characters once the global settings are filled in</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VNMacroList</name>
    <message>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Global Setting name cannot be blank.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Global Setting name cannot begin or end with a blank.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Global Setting name cannot hold &quot;=&quot;, &quot;[&quot;, &quot;]&quot; or a line break.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Global Setting name cannot hold a line break or another control character.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Global Setting name cannot begin with &quot;;&quot; or &quot;#&quot;.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A Global Setting value cannot hold a line break, a tab or another control character.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VNMoveableButton</name>
    <message>
        <source>Button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sending</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
