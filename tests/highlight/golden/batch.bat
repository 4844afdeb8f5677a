@echo off
rem Collects the day's note exports into one dated folder
setlocal enabledelayedexpansion

set SOURCE=%USERPROFILE%\Documents\NoteExports
set TARGET=D:\Archive\Notes
set /a COUNT=0

if not exist "%SOURCE%" (
    echo Source folder "%SOURCE%" is missing.
    exit /b 1
)

for /f "tokens=1-3 delims=/ " %%a in ('date /t') do (
    set DAY=%%c-%%b-%%a
)

if not exist "%TARGET%\%DAY%" mkdir "%TARGET%\%DAY%"

for %%f in ("%SOURCE%\*.json") do (
    copy /y "%%f" "%TARGET%\%DAY%\" > nul
    if errorlevel 1 (
        echo Failed to copy %%~nxf
    ) else (
        set /a COUNT+=1
    )
)

echo Copied !COUNT! files to %TARGET%\%DAY%.

:cleanup
forfiles /p "%SOURCE%" /m *.json /d -14 /c "cmd /c del @path"
goto :done

:done
call :report %COUNT%
endlocal
exit /b 0

:report
echo Archive run finished with %1 file(s).
goto :eof
