! Reads the run record of aux file 02 and every record of aux file 03 and prints them,
! one value a line, as a Fortran post-processor sees them.
program read0203
  implicit none
  character(len=256) :: p02, p03
  integer :: irow1, irow2, icol1, icol2, npts, nexp, iexp(20), j, r, ios
  real :: prob, sigma, e(55), lon, lat, gq(20), gv(20)
  call get_command_argument(1, p02)
  call get_command_argument(2, p03)
  open (2, file=trim(p02), form='unformatted', access='sequential', status='old')
  read (2) irow1, irow2, icol1, icol2, npts, nexp, (iexp(j), j = 1, nexp), prob, sigma
  write (*, '(A,6I6)') 'run', irow1, irow2, icol1, icol2, npts, nexp
  write (*, '(A,20I6)') 'iexp', (iexp(j), j = 1, nexp)
  write (*, '(A,2F10.5)') 'prob sigma', prob, sigma
  ! Site records follow, one per reported site of every source with iprint >= 2.
  do
    read (2, iostat=ios) lon, lat, (gq(j), j = 1, nexp), (gv(j), j = 1, nexp)
    if (ios /= 0) exit
    write (*, '(A,2F8.3,20F7.3)') 'levels', lon, lat, (gq(j), j = 1, nexp), (gv(j), j = 1, nexp)
  end do
  close (2)
  open (3, file=trim(p03), form='unformatted', access='sequential', status='old')
  r = 0
  do
    read (3, iostat=ios) e
    if (ios /= 0) exit
    r = r + 1
    write (*, '(A,I4,2ES16.8)') 'site', r, e(1), e(55)
  end do
  write (*, '(A,I4)') 'records', r
  close (3)
end program read0203
