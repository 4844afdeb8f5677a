<#
.SYNOPSIS
    Backs up the notes database and keeps the last few copies.
#>
[CmdletBinding()]
param(
    [string]$Source = "$env:APPDATA\Quillarium\Quillarium.sqlite",
    [string]$Target = 'D:\Backup\Notes',
    [int]$Keep = 7
)

Set-StrictMode -Version Latest
$ErrorActionPreference = 'Stop'

function Get-BackupName {
    param([datetime]$When = (Get-Date))
    return "notes-{0:yyyyMMdd-HHmm}.sqlite" -f $When
}

if (-not (Test-Path -Path $Source)) {
    Write-Error "Database not found: $Source"
    exit 1
}

New-Item -ItemType Directory -Force -Path $Target | Out-Null
$name = Get-BackupName
Copy-Item -Path $Source -Destination (Join-Path $Target $name)

# Remove old copies beyond the limit
$old = Get-ChildItem -Path $Target -Filter 'notes-*.sqlite' |
    Sort-Object LastWriteTime -Descending |
    Select-Object -Skip $Keep
foreach ($file in $old) {
    Remove-Item $file.FullName -WhatIf:$false
    Write-Verbose "Removed $($file.Name)"
}

$summary = @"
Backup written: $name
Copies kept: $Keep
"@
Write-Host $summary
$ratio = 0.5; $mask = 0xFF
switch ($Keep) { 0 { 'none' } default { "keep $Keep" } }
