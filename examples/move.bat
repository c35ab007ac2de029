@echo off
rem A sample batch file for filsift: run once for every entry that has a
rem description, with the entry's file name as its only argument. It moves
rem that file from the upload directory to the file area:
rem   filsift files.bbs nodesc.txt =move.bat
rem The two directories are UPLOAD and FILES in the directory filsift runs
rem in; set UPLOAD and FILES to use others, for example
rem   set UPLOAD=C:\BBS\UPLOAD
rem   set FILES=C:\BBS\FILES
rem The name arrives as the first argument, in double quotes when it holds
rem a character that cmd.exe acts on, so that it is plain text: take it as
rem %~1 (without the quotes), keep it quoted wherever it is used, and take
rem nothing that could lead out of the upload directory or name more than
rem one file (the wildcards * and ?, which move would expand).
rem filsift never starts this file for a name that no quotes make plain.
rem Exit with 0 when all went well; any other code makes filsift ask whether
rem to stop the run (and go on by itself after a few seconds).
setlocal DisableDelayedExpansion
if not defined UPLOAD set "UPLOAD=UPLOAD"
if not defined FILES set "FILES=FILES"
set "name=%~1"
if "%name%"=="" goto odd
if "%name%"=="." goto odd
if "%name%"==".." goto odd
if not "%name:\=%"=="%name%" goto odd
if not "%name:/=%"=="%name%" goto odd
if not "%name::=%"=="%name%" goto odd
if not "%name:?=%"=="%name%" goto odd
rem A "*" cannot be searched for with :*=, which means something else:
rem the name is looked at one character at a time.
set "rest=%name%"
:scan
if "%rest:~0,1%"=="*" goto odd
set "rest=%rest:~1%"
if defined rest goto scan
if not exist "%UPLOAD%\%name%" goto none
if exist "%UPLOAD%\%name%\*" goto none
if not exist "%FILES%\" mkdir "%FILES%"
if not exist "%FILES%\" exit /b 1
move /Y "%UPLOAD%\%name%" "%FILES%\" >nul
if errorlevel 1 exit /b 1
if exist "%UPLOAD%\%name%" exit /b 1
echo move.bat: %1 moved to %FILES%\
exit /b 0
:none
echo move.bat: no %UPLOAD%\%1; nothing moved
exit /b 0
:odd
echo move.bat: "%name%" is no plain file name; nothing moved
exit /b 0
